/* The anchor of the keep-alive row of the HTTP benchmark: a minimal HTTP/1.1 reader in C that sends
 * COUNT GETs of one URL on one connection, one write per request, and reads each response (head, then a
 * body of its Content-Length) into one reused buffer. With HEAD-FILE it sends that file's bytes as the
 * request head instead of a minimal one, so the server does the same work for it as for another client.
 *   mini_reader HOST PORT PATH COUNT [HEAD-FILE] */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static char buffer[1 << 16];
static size_t filled = 0; /* bytes of the buffer not yet consumed, from its front */

static int Fill(int fd) {
  const ssize_t n = recv(fd, buffer + filled, sizeof buffer - filled, 0);
  if (n <= 0) return 0;
  filled += (size_t)n;
  return 1;
}

static void Consume(size_t count) {
  memmove(buffer, buffer + count, filled - count);
  filled -= count;
}

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    fprintf(stderr, "usage: mini_reader HOST PORT PATH COUNT [HEAD-FILE]\n");
    return 2;
  }
  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)atoi(argv[2]));
  if (inet_pton(AF_INET, argv[1], &address.sin_addr) != 1) return 2;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) return 1;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  char request[4096];
  int length;
  if (argc == 6) {
    FILE* head = fopen(argv[5], "rb");
    if (head == NULL) return 2;
    length = (int)fread(request, 1, sizeof request, head);
    fclose(head);
    if (length <= 0 || length == (int)sizeof request) return 2;
  } else {
    length = snprintf(request, sizeof request, "GET %s HTTP/1.1\r\nHost: %s:%s\r\n\r\n", argv[3], argv[1], argv[2]);
  }
  const long count = atol(argv[4]);
  long long bytes = 0; /* none at all: a failure */
  for (long i = 0; i < count; ++i) {
    if (send(fd, request, (size_t)length, 0) != length) return 1;
    char* headEnd;
    while ((headEnd = memmem(buffer, filled, "\r\n\r\n", 4)) == NULL) {
      if (!Fill(fd)) return 1;
    }
    const size_t head = (size_t)(headEnd - buffer) + 4;
    const char* field = memmem(buffer, head, "Content-Length: ", 16);
    if (field == NULL) return 1;
    size_t body = (size_t)strtoull(field + 16, NULL, 10);
    Consume(head);
    bytes += (long long)body;
    while (body > 0) {
      if (filled == 0 && !Fill(fd)) return 1;
      const size_t take = body < filled ? body : filled;
      Consume(take);
      body -= take;
    }
  }
  close(fd);
  return bytes == 0;
}
