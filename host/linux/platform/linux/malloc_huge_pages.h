#pragma once

namespace zorvi {

// The program's own processes (this one when it starts itself again, and every web process)
// take their large allocations in huge pages where the kernel gives them on request. An
// overlay's page allocates its full-screen canvases afresh at every capture (it reloads after
// each one): 8 MB at 1920 x 1080, 33 MB at 3840 x 2160, whose first touch costs one page fault
// per 4 KB page, measured at 21 ms for 8 MB on a virtual machine, where one fault per 2 MB page
// costs little. A user's own GLIBC_TUNABLES wins. Before any other thread starts.
void prefer_huge_pages();

} // namespace zorvi
