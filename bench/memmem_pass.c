/* The anchor of the 200 MB row of the HTTP benchmark: the file read from the page cache into memory,
 * then one memmem pass for "<a href=" over it, counting the anchors. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: memmem_pass FILE\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_size == 0) return 1;
  const size_t size = (size_t)info.st_size;
  char* page = malloc(size);
  if (page == NULL) return 1;
  for (size_t got = 0; got < size;) {
    const ssize_t n = read(fd, page + got, size - got);
    if (n <= 0) return 1;
    got += (size_t)n;
  }
  size_t count = 0;
  for (const char *at = page, *end = page + size; (at = memmem(at, (size_t)(end - at), "<a href=", 8)) != NULL;) {
    ++count;
    at += 8;
  }
  printf("%zu\n", count);
  free(page);
  return 0;
}
