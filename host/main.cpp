/*
 * Hands control to host::run and exits with 0 when it returns.
 */
#include "host/app.h"

int main() {
  host::run();
  return 0;
}
