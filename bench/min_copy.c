/* The least work for the output of an extraction or a build, three ways of moving the bytes,
 * so that the benchmarks can hold VOKT against the fastest of them on this machine.
 *
 *   min_copy MODE x IN.eps ps|tiff OUT   the section's bytes, as the header locates them
 *   min_copy MODE b OUT PS TIFF          header, PS and TIFF appended whole, header again
 *   min_copy MODE x ... --stars          the same, with one "*" per 4096 bytes on stdout
 *
 * MODE: mmap (the source mapped, 1 MiB writes), rw (1 MiB read and write), cfr
 * (copy_file_range). No error is tolerated: any failure ends with status 1. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#define CHUNK (1 << 20)

static const char* mode;
static int stars;
static char stdout_buf[1 << 16];

static void die(const char* what) {
  perror(what);
  exit(1);
}

static void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0)
      die("write");
    p += w;
    n -= (size_t)w;
  }
}

static void put_stars(int64_t n) {
  for (int64_t blocks = (n + 4095) / 4096; blocks > 0; --blocks)
    fputc('*', stdout);
}

/* Copies n bytes of in from off to the end of out. */
static void copy(int in, int64_t off, int64_t n, int out) {
  if (stars)
    put_stars(n);
  if (strcmp(mode, "mmap") == 0) {
    int64_t base = off & ~(int64_t)(sysconf(_SC_PAGESIZE) - 1);
    size_t span = (size_t)(off - base + n);
    if (n == 0)
      return;
    char* map = mmap(NULL, span, PROT_READ, MAP_SHARED, in, base);
    if (map == MAP_FAILED)
      die("mmap");
    madvise(map, span, MADV_SEQUENTIAL);
    for (int64_t done = 0; done < n;) {
      size_t c = n - done < CHUNK ? (size_t)(n - done) : CHUNK;
      write_all(out, map + (off - base) + done, c);
      done += (int64_t)c;
    }
    munmap(map, span);
  } else if (strcmp(mode, "rw") == 0) {
    static char buf[CHUNK];
    for (int64_t done = 0; done < n;) {
      size_t c = n - done < CHUNK ? (size_t)(n - done) : CHUNK;
      ssize_t r = pread(in, buf, c, off + done);
      if (r <= 0)
        die("pread");
      write_all(out, buf, (size_t)r);
      done += r;
    }
  } else if (strcmp(mode, "cfr") == 0) {
    loff_t from = off;
    for (int64_t done = 0; done < n;) {
      ssize_t c = copy_file_range(in, &from, out, NULL, (size_t)(n - done), 0);
      if (c <= 0)
        die("copy_file_range");
      done += c;
    }
  } else {
    fprintf(stderr, "unknown mode %s\n", mode);
    exit(1);
  }
}

static int32_t get32(const unsigned char* b) {
  return (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 |
                   (uint32_t)b[3] << 24);
}

static void put32(unsigned char* b, int32_t v) {
  for (int i = 0; i < 4; ++i)
    b[i] = (unsigned char)((uint32_t)v >> (8 * i));
}

int main(int argc, char** argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: min_copy mmap|rw|cfr x IN ps|tiff OUT | b OUT PS TIFF [--stars]\n");
    return 2;
  }
  mode = argv[1];
  stars = argc > 6 && strcmp(argv[6], "--stars") == 0;
  setvbuf(stdout, stdout_buf, _IOFBF, sizeof stdout_buf);
  if (strcmp(argv[2], "x") == 0) {
    int in = open(argv[3], O_RDONLY);
    unsigned char h[30];
    if (in < 0 || pread(in, h, 30, 0) != 30)
      die(argv[3]);
    int tiff = strcmp(argv[4], "tiff") == 0;
    int32_t off = get32(h + (tiff ? 20 : 4)), len = get32(h + (tiff ? 24 : 8));
    int out = open(argv[5], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
      die(argv[5]);
    copy(in, off, len, out);
    if (close(out) != 0)
      die("close");
  } else {
    int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    unsigned char h[30] = {0xC5, 0xD0, 0xD3, 0xC6};
    h[28] = h[29] = 0xFF;
    if (out < 0)
      die(argv[3]);
    write_all(out, (const char*)h, 30);
    int64_t at = 30;
    for (int i = 0; i < 2; ++i) {
      int in = open(argv[4 + i], O_RDONLY);
      struct stat st;
      if (in < 0 || fstat(in, &st) != 0)
        die(argv[4 + i]);
      copy(in, 0, st.st_size, out);
      put32(h + (i == 0 ? 4 : 20), (int32_t)at);
      put32(h + (i == 0 ? 8 : 24), (int32_t)st.st_size);
      at += st.st_size;
      close(in);
    }
    if (pwrite(out, h, 30, 0) != 30 || close(out) != 0)
      die("header");
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
