/* The least work for the output of the structure report of '*.eps' in the working
   directory: read the directory, sort the matching names by their upper-case spelling,
   then per file open, fstat (the size decides what is corrupted), a 30-byte pread, close,
   and print. Usage: report_min DOSDIR (the directory as the report names it, "C:\"). */

#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Report text collects in one buffer, which Put fills and Flush empties to descriptor 1. The main
   loop hands each header's offset and length pairs to Section, which prints them and asks
   Corrupted whether they fit the file's size. Messages about unreadable or other files go straight
   to descriptor 2, so they can appear ahead of report text produced earlier. */
static char Out[65536];
static size_t OutLen;

/* One write may take only part of the buffer, so the loop resumes at Done; a write that makes no
   progress ends the program with status 101. */
static void Flush(void) {
  size_t Done = 0;
  while (Done < OutLen) {
    ssize_t N = write(1, Out + Done, OutLen - Done);
    if (N <= 0)
      exit(101);
    Done += (size_t)N;
  }
  OutLen = 0;
}

/* S must be no longer than Out itself, since flushing frees at most that much room. */
static void Put(const char* S) {
  size_t N = strlen(S);
  if (OutLen + N > sizeof Out)
    Flush();
  memcpy(Out + OutLen, S, N);
  OutLen += N;
}

static void PutNum(int32_t V) {
  char B[16];
  snprintf(B, sizeof B, "%d", V);
  Put(B);
}

static char Up(char C) {
  return C >= 'a' && C <= 'z' ? (char)(C - 'a' + 'A') : C;
}

/* qsort passes pointers to the array's elements, hence the extra dereference. Bytes compare
   unsigned, so those above 127 sort after ASCII; names differing only in case compare equal. */
static int CompareUpper(const void* A, const void* B) {
  const unsigned char* X = *(const unsigned char* const*)A;
  const unsigned char* Y = *(const unsigned char* const*)B;
  for (;; ++X, ++Y) {
    unsigned char P = (unsigned char)Up((char)*X), Q = (unsigned char)Up((char)*Y);
    if (P != Q || P == 0)
      return (P > Q) - (P < Q);
  }
}

static int32_t Get32(const unsigned char* B) {
  return (int32_t)((uint32_t)B[0] | (uint32_t)B[1] << 8 | (uint32_t)B[2] << 16 |
                   (uint32_t)B[3] << 24);
}

/* The sum is taken in 64 bits so that a large offset plus length cannot wrap. With S = 100 and O =
   30, L = 70 ends at 100 and passes; L = 71 ends at 101 and is corrupted. */
static int Corrupted(int32_t O, int32_t L, int64_t S) {
  if (O < 30 || O > S - 1)
    return 1;
  int64_t End = (int64_t)O + L;
  return End < 30 || End > S;
}

static void Section(const char* Offset, const char* Size, const char* Name, int32_t O, int32_t L,
                    int64_t S) {
  /* A zero length means the section is absent, whatever its offset holds. */
  if (L == 0) {
    Put("  no ");
    Put(Name);
    Put(" section\r\n");
  } else {
    Put(Offset);
    PutNum(O);
    Put("\r\n");
    Put(Size);
    PutNum(L);
    Put("\r\n");
    if (Corrupted(O, L, S)) {
      Put("  ");
      Put(Name);
      Put(" section corrupted\r\n");
    }
  }
  Put("\r\n");
}

int main(int Argc, char** Argv) {
  const char* DosDir = Argc > 1 ? Argv[1] : "C:\\";
  DIR* D = opendir(".");
  if (D == NULL)
    return 1;
  size_t Count = 0, Cap = 1024;
  char** Names = malloc(Cap * sizeof *Names);
  struct dirent* E;
  while ((E = readdir(D)) != NULL) {
    const char* Dot = strrchr(E->d_name, '.');
    /* The length test comes before the letters, so Dot[1] to Dot[3] exist when they are read. */
    if (E->d_name[0] == '.' || Dot == NULL || strlen(Dot) != 4 || Up(Dot[1]) != 'E' ||
        Up(Dot[2]) != 'P' || Up(Dot[3]) != 'S')
      continue;
    if (Count == Cap)
      Names = realloc(Names, (Cap *= 2) * sizeof *Names);
    Names[Count++] = strdup(E->d_name);
  }
  closedir(D);
  qsort(Names, Count, sizeof *Names, CompareUpper);
  Put("VOKT " VOKT_VERSION "  PC EPS file utility\r\n\r\n");
  char Full[512];
  for (size_t I = 0; I < Count; ++I) {
    size_t L = (size_t)snprintf(Full, sizeof Full, "%s", DosDir);
    for (const char* C = Names[I]; *C && L + 1 < sizeof Full; ++C)
      Full[L++] = Up(*C);
    Full[L] = 0;
    int Fd = open(Names[I], O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
      dprintf(2, "VOKT: unable to open %s\r\n", Full);
      continue;
    }
    struct stat St;
    fstat(Fd, &St);
    unsigned char H[30];
    ssize_t Got = pread(Fd, H, sizeof H, 0);
    close(Fd);
    /* Got is tested first, so a short file's unfilled header bytes are never compared. */
    if (Got != 30 || Get32(H) != (int32_t)0xC6D3D0C5) {
      char Line[600];
      int N = snprintf(Line, sizeof Line, "VOKT: %s %s\r\n", Full,
                       Got >= 2 && H[0] == '%' && H[1] == '!' ? "is an EPS file without binary part"
                                                              : "is not an EPS file");
      if (write(2, Line, (size_t)N) != N)
        return 101;
      continue;
    }
    int64_t S = (int64_t)St.st_size;
    Put("Structure of ");
    Put(Full);
    /* Count includes files skipped above, so the printed places can have gaps. */
    if (Count > 1) {
      char Place[48];
      snprintf(Place, sizeof Place, " (%zu of %zu)", I + 1, Count);
      Put(Place);
    }
    Put("\r\n\r\n");
    Section("  PostScript section starting at offset ", "                                   size ",
            "PostScript", Get32(H + 4), Get32(H + 8), S);
    /* TIFF is printed before WMF although its fields lie later in the header. */
    Section("  TIFF section starting at offset ", "                             size ", "TIFF",
            Get32(H + 20), Get32(H + 24), S);
    Section("  WMF section starting at offset ", "                            size ", "WMF",
            Get32(H + 12), Get32(H + 16), S);
  }
  /* Text still in the buffer would be lost without this. */
  Flush();
  return 0;
}
