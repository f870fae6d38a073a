#pragma once

#include <cstdint>

namespace murmelo::linuxdesktop {

// What one release gave back, in kilobytes of the process's resident memory.
struct ReleasedPages {
    int64_t codeKilobytes = 0;  // read-only pages of the program and its libraries
    int64_t heapKilobytes = 0;  // free heap pages of every malloc arena
    int objects = 0;            // the loaded objects whose pages were given back
};

// Gives back the resident pages that starting needed and running may not: the code and
// read-only data of the program and of every library loaded (relocation, start-up code,
// tables read once), and the heap's free pages. Nothing is lost: those pages are the files'
// own and come back from the page cache on their next use, as a minor fault; written pages
// (data, relocated tables, the heap's live blocks) are never touched. Safe from any thread,
// also while another loads or unloads a library.
ReleasedPages releaseIdlePages();

// The process's resident memory (VmRSS) in kilobytes; 0 when it cannot be read.
int64_t residentKilobytes();

}  // namespace murmelo::linuxdesktop
