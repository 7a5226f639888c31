/* The anchors of the HTTP benchmark: the exact items of a page read from standard input, written one a
 * line, by the plainest C over the whole page held in memory (memmem and memchr). It is the scanner
 * curl's output is piped into, and the whole-page scan the harvest's items are checked against. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The first occurrence of the keyword inside [from, to), or NULL. */
static const char* Inside(const char* from, const char* to, const char* keyword) {
  return memmem(from, (size_t)(to - from), keyword, strlen(keyword));
}

int main(void) {
  size_t size = 0, room = 1 << 20;
  char* page = malloc(room);
  for (size_t n; page != NULL && (n = fread(page + size, 1, room - size, stdin)) > 0;) {
    size += n;
    if (size == room) page = realloc(page, room *= 2);
  }
  if (page == NULL) return 1;
  static const char* const keywords[] = {"class", "id=\"", "target", "title"};
  const char* const end = page + size;
  for (const char* at = page; (at = memmem(at, (size_t)(end - at), "<a href=", 8)) != NULL;) {
    at += 8;
    const char* closer = memchr(at, '>', (size_t)(end - at));
    if (closer == NULL || Inside(at, closer, "http") == NULL) continue;
    const char* cut = closer;
    for (int i = 0; i < 4; ++i) {
      const char* keyword = Inside(at, cut, keywords[i]);
      if (keyword != NULL) cut = keyword;
    }
    fwrite(at, 1, (size_t)(cut - at), stdout);
    putchar('\n');
  }
  free(page);
  return fflush(stdout) == 0 ? 0 : 1;
}
