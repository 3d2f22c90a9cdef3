/* The floor of every edit: reads FILE whole and puts the same bytes in its place the safe way, as
 * an edit must: write a temporary file beside it, fsync it, rename it over FILE, fsync the
 * directory. Nothing else: no parsing, no comparison.
 *
 *   atomic_replace FILE */
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void fail(const char* what) {
  perror(what);
  exit(1);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: atomic_replace FILE\n", stderr);
    return 2;
  }
  const char* const path = argv[1];

  const int in = open(path, O_RDONLY);
  if (in < 0) fail(path);
  struct stat st;
  if (fstat(in, &st) != 0) fail(path);
  const size_t size = (size_t)st.st_size;
  char* const bytes = malloc(size + 1);
  if (bytes == NULL) fail("malloc");
  size_t have = 0;
  for (;;) {
    const ssize_t n = read(in, bytes + have, size + 1 - have);
    if (n < 0) fail(path);
    if (n == 0 || have + (size_t)n == size + 1) break;
    have += (size_t)n;
  }
  close(in);

  const size_t path_size = strlen(path);
  char* const temporary = malloc(path_size + sizeof ".XXXXXX.tmp");
  if (temporary == NULL) fail("malloc");
  memcpy(temporary, path, path_size);
  memcpy(temporary + path_size, ".XXXXXX.tmp", sizeof ".XXXXXX.tmp");
  const int out = mkstemps(temporary, 4);
  if (out < 0) fail(temporary);
  for (size_t done = 0; done < have;) {
    const ssize_t n = write(out, bytes + done, have - done);
    if (n < 0) fail(temporary);
    done += (size_t)n;
  }
  if (fsync(out) != 0) fail(temporary);
  if (close(out) != 0) fail(temporary);
  if (rename(temporary, path) != 0) fail(path);

  char* const copy = strdup(path);
  if (copy == NULL) fail("strdup");
  const int directory = open(dirname(copy), O_RDONLY | O_DIRECTORY);
  if (directory < 0) fail("directory");
  if (fsync(directory) != 0) fail("directory");
  close(directory);
  return 0;
}
