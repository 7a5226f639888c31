// A program that imports the socket library at link time, as the inline byte-order helpers of the
// system headers would make any program do: the import check must find it.
#include <winsock2.h>

int main(int argc, char**) {
  return htons(static_cast<u_short>(argc)) == 0 ? 1 : 0;
}
