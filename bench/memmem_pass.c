/* The anchor of the 200 MB row of the HTTP benchmark: one memmem pass for "<a href=" over a file read
 * from the page cache, counting the anchors. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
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
  const char* page = mmap(NULL, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (page == MAP_FAILED) return 1;
  size_t count = 0;
  for (const char *at = page, *end = page + size; (at = memmem(at, (size_t)(end - at), "<a href=", 8)) != NULL;) {
    ++count;
    at += 8;
  }
  printf("%zu\n", count);
  return 0;
}
