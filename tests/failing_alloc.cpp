// Loaded into a program with LD_PRELOAD: malloc, calloc and realloc that
// refuse allocations by number, the way the allocation-failure sweep needs.
//   FAIL_ALLOC_AT=k       refuse the k-th allocation of the process (from 1)
//   FAIL_ALLOC_ONCE=1     refuse only that one, not every later one too
//   FAIL_ALLOC_REPORT=f   at exit, write "allocations refused" to file f
// Nothing here allocates: it runs inside malloc.
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <unistd.h>

// The C library's own allocator, under the names glibc exports it by.
extern "C" {
void *__libc_malloc(size_t size);                // NOLINT(bugprone-reserved-identifier)
void *__libc_calloc(size_t nmemb, size_t size);  // NOLINT(bugprone-reserved-identifier)
void *__libc_realloc(void *ptr, size_t size);    // NOLINT(bugprone-reserved-identifier)
}

namespace {

unsigned long allocations, refused;
unsigned long fail_at;  // 0: refuse nothing
bool once;
bool configured;

unsigned long number_from(const char *s) {
  unsigned long n = 0;
  for (; s && *s >= '0' && *s <= '9'; ++s) n = n * 10 + static_cast<unsigned long>(*s - '0');
  return n;
}

bool refuse() {
  if (!configured) {
    configured = true;
    fail_at = number_from(getenv("FAIL_ALLOC_AT"));
    once = number_from(getenv("FAIL_ALLOC_ONCE")) != 0;
  }
  ++allocations;
  bool no = fail_at != 0 && (once ? allocations == fail_at : allocations >= fail_at);
  if (no) {
    ++refused;
    errno = ENOMEM;
  }
  return no;
}

char *put_number(char *end, unsigned long n) {
  do *--end = static_cast<char>('0' + n % 10);
  while ((n /= 10) != 0);
  return end;
}

__attribute__((destructor)) void report() {
  const char *path = getenv("FAIL_ALLOC_REPORT");
  if (!path) return;
  char buf[64];
  char *end = buf + sizeof buf;
  *--end = '\n';
  char *p = put_number(end, refused);
  *--p = ' ';
  p = put_number(p, allocations);
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  ssize_t ignored = write(fd, p, static_cast<size_t>(buf + sizeof buf - p));
  (void)ignored;
  close(fd);
}

}  // namespace

extern "C" {

void *malloc(size_t size) { return refuse() ? nullptr : __libc_malloc(size); }

// The parameters are named as in <stdlib.h>, whose names are reserved.
void *calloc(size_t __nmemb, size_t __size) {  // NOLINT(bugprone-reserved-identifier)
  return refuse() ? nullptr : __libc_calloc(__nmemb, __size);
}

void *realloc(void *__ptr, size_t __size) {  // NOLINT(bugprone-reserved-identifier)
  return refuse() ? nullptr : __libc_realloc(__ptr, __size);
}
}
