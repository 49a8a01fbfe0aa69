/* The least program for one exact box: reads gs's bbox output on standard input, writes
 * <file> again beside itself with its header's %%BoundingBox line replaced by the box and a
 * %%HiResBoundingBox line after it, flushes it and renames it over <file>. No checks.
 * Usage: gs ... -sDEVICE=bbox ... 2>&1 | box_min <file> */
#define _GNU_SOURCE
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv) {
  char line[4096];
  double v[4] = {0, 0, 0, 0};
  while (fgets(line, sizeof line, stdin))
    if (sscanf(line, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) == 4)
      break;
  for (int i = 0; i < 4; ++i)
    v[i] = round((v[i] - 3600) * 1000) / 1000;
  int in = open(argv[1], O_RDONLY);
  struct stat st;
  fstat(in, &st);
  const char *p = mmap(0, st.st_size, PROT_READ, MAP_PRIVATE, in, 0);
  const char *box = memmem(p, st.st_size, "\n%%BoundingBox:", 15) + 1;
  const char *end = memchr(box, '\n', st.st_size - (box - p));
  char tmp[4096], text[256];
  snprintf(tmp, sizeof tmp, "%s.tmp", argv[1]);
  int out = open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int n = snprintf(text, sizeof text, "%%%%BoundingBox: %.0f %.0f %.0f %.0f\n%%%%HiResBoundingBox: "
                   "%.3f %.3f %.3f %.3f", floor(v[0]), floor(v[1]), ceil(v[2]), ceil(v[3]),
                   v[0], v[1], v[2], v[3]);
  write(out, p, box - p);
  write(out, text, n);
  write(out, end, st.st_size - (end - p));
  fsync(out);
  close(out);
  return rename(tmp, argv[1]) != 0;
}
