/* Writes deterministic, realistic INI text for the benchmarks to standard output.
 *
 *   gen_ini file BYTES         a configuration file of about BYTES bytes: a comment block and global
 *                              parameters, then sections of 5 to 50 parameters with comments, blank
 *                              lines and long values, and last the section [bench.tail] that the
 *                              scenarios read, change and delete in
 *   gen_ini merge BYTES COUNT  a merge input of COUNT parameters, ten to a section, for the file of
 *                              that size: half of its sections are sections of the file (half of
 *                              their parameters replace a value there, half are new), half are new
 *
 * The same arguments give the same bytes on every machine: the random numbers come from a fixed
 * 64-bit generator, not from the C library.
 *
 * The text keeps to what every peer the benchmark runs beside brevaki can read, so that all of them
 * read the same bytes: names are letters, digits and "-" (git config refuses "_" in a name), and a
 * value stays on its line (confget, git config and augtool's Php lens refuse an indented
 * continuation line; the words that would have continued a value lengthen it instead). */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t state = 0x9E3779B97F4A7C15u;

/* splitmix64 */
static uint64_t next_random(void) {
  uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

/* A number in [low, high]. */
static unsigned between(unsigned low, unsigned high) {
  return low + (unsigned)(next_random() % (uint64_t)(high - low + 1));
}

/* Percent chance. */
static int chance(unsigned percent) { return between(1, 100) <= percent; }

static const char* const words[] = {
    "host",    "port",     "timeout", "retries", "user",    "path",     "level",  "enabled",
    "workers", "buffer",   "cache",   "log",     "mode",    "threads",  "interval", "limit",
    "backend", "format",   "charset", "listen",  "socket",  "pool",     "queue",  "origin",
    "proxy",   "verify",   "region",  "zone",    "weight",  "priority", "owner",  "group",
    "keyfile", "certfile", "domain",  "prefix",  "suffix",  "driver",   "schema", "bucket",
    "channel", "endpoint", "token",   "scope",   "window",  "backoff",  "ttl",    "quota",
};
enum { word_count = sizeof words / sizeof words[0] };

static const char* word(void) { return words[between(0, word_count - 1)]; }

static uint64_t written = 0;
static FILE* out = NULL; /* NULL: only count the bytes */

static void put(const char* text) {
  const size_t n = strlen(text);
  if (out != NULL) fwrite(text, 1, n, out);
  written += n;
}

static void putf(const char* format, ...) __attribute__((format(printf, 1, 2)));

static void putf(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0 || (size_t)n >= sizeof line) abort();
  put(line);
}

/* The name of parameter p of every section: each section has parameters 0 to its count - 1, so
 * parameters 0 to 4 are in every section. */
static void param_name(unsigned p, char* out, size_t size) {
  const char* const first = words[p % word_count];
  const char* const second = words[(p * 5 + 1) % word_count];
  if (p < word_count) {
    snprintf(out, size, "%s-%s", first, second);
  } else {
    snprintf(out, size, "%s-%s-%u", first, second, p / word_count);
  }
}

static void words_line(unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    put(i == 0 ? "" : " ");
    put(word());
  }
}

static void value(void) {
  const unsigned kind = between(1, 100);
  if (kind <= 15) {
    putf("%u", between(0, 100000));
  } else if (kind <= 23) {
    put(chance(50) ? "true" : "false");
  } else if (kind <= 48) {
    putf("/var/lib/%s/%s/%s-%u.dat", word(), word(), word(), between(0, 9999));
  } else if (kind <= 65) {
    putf("%s-%u.%s.example.internal:%u", word(), between(1, 999), word(), between(1, 65535));
  } else if (kind <= 80) {
    putf("%s, %s, %s, %s", word(), word(), word(), word());
  } else if (kind <= 97) {
    words_line(between(3, 9));
  } else {
    /* a long value */
    words_line(between(25, 60));
  }
}

static void parameter(unsigned p) {
  char name[64];
  param_name(p, name, sizeof name);
  put(name);
  put(chance(90) ? " = " : "=");
  value();
  if (chance(2)) {
    /* a value longer by one to three runs of words */
    for (unsigned k = between(1, 3); k > 0; --k) {
      put(chance(50) ? "  " : " ");
      words_line(between(3, 8));
    }
  }
  put("\n");
}

static void section(unsigned s) {
  if (chance(30)) {
    put(chance(50) ? "# " : "; ");
    words_line(between(3, 9));
    put("\n");
  }
  putf("[section%06u]\n", s);
  const unsigned count = between(5, 50);
  for (unsigned p = 0; p < count; ++p) {
    if (chance(4)) {
      put(chance(50) ? "; " : "# ");
      words_line(between(2, 10));
      put("\n");
    }
    if (chance(1)) put("\n");
    parameter(p);
  }
  put("\n");
}

static const char tail[] =
    "# read, changed and deleted by the benchmark scenarios\n"
    "[bench.tail]\n"
    "name = tail of the generated file\n"
    "target = original value\n"
    "after = 1\n";

/* Returns the number of sections written. */
static unsigned file(uint64_t bytes) {
  put("; generated for the brevaki benchmarks\n"
      "; globals first, then numbered sections\n"
      "\n"
      "name = bench\n"
      "version = 3\n"
      "log-level = info\n"
      "data-dir = /var/lib/bench\n"
      "\n");
  unsigned s = 0;
  while (written + sizeof tail < bytes) section(s++);
  put(tail);
  return s;
}

static void merge(unsigned file_sections, unsigned count) {
  const unsigned sections = count / 10;
  const unsigned existing = sections / 2 < file_sections ? sections / 2 : file_sections;
  state ^= 0x5DEECE66Du; /* other values than the file's */
  for (unsigned i = 0; i < sections; ++i) {
    if (i < existing) {
      const unsigned s = (unsigned)((uint64_t)i * file_sections / existing);
      putf("[section%06u]\n", s);
      char name[64];
      for (unsigned p = 0; p < 5; ++p) {
        param_name(p, name, sizeof name);
        putf("%s = merged %u %u\n", name, s, p);
      }
      for (unsigned p = 0; p < 5; ++p) putf("merged-%u = %s %u\n", p, word(), between(0, 999));
    } else {
      putf("[merged%06u]\n", i);
      for (unsigned p = 0; p < 10; ++p) putf("param%u = %s %u\n", p, word(), between(0, 999));
    }
  }
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "file") == 0) {
    out = stdout;
    file(strtoull(argv[2], NULL, 10));
  } else if (argc == 4 && strcmp(argv[1], "merge") == 0) {
    /* The file's sections are counted by generating it without writing it. */
    const unsigned sections = file(strtoull(argv[2], NULL, 10));
    out = stdout;
    merge(sections, (unsigned)strtoul(argv[3], NULL, 10));
  } else {
    fputs("usage: gen_ini file BYTES | gen_ini merge BYTES COUNT\n", stderr);
    return 2;
  }
  return fflush(stdout) == 0 && ferror(stdout) == 0 ? 0 : 1;
}
