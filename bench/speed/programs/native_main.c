/* The native build of the speed benchmark's kernels: the same C compiled
   for the host. Prints the checksum in hexadecimal.

   Usage: bench-native KERNEL REPS */
#include <stdio.h>
#include <stdlib.h>

#include "kernels.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s KERNEL REPS\n", argv[0]);
    return 2;
  }
  unsigned char *work = aligned_alloc(64, BENCH_WORK_SIZE);
  if (work == NULL) {
    perror("work area");
    return 2;
  }
  const unsigned int kernel = (unsigned int)strtoul(argv[1], NULL, 10);
  const unsigned int reps = (unsigned int)strtoul(argv[2], NULL, 10);
  printf("%08x\n", bench_run(kernel, reps, work));
  free(work);
  return 0;
}
