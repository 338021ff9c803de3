#include "platform/linux/malloc_huge_pages.h"

#include "platform/linux/own_env.h"

namespace zorvi {

void prefer_huge_pages() {
    // glibc's malloc advises the kernel to back its mapped chunks with huge pages (madvise
    // MADV_HUGEPAGE), which a kernel whose transparent huge pages are "madvise", the usual
    // default, then honours; with "always" or "never" nothing changes.
    set_own_env("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1");
}

} // namespace zorvi
