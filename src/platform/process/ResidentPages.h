#pragma once

namespace kestro {

// Gives back the pages of read-only files this process has mapped (program and library code,
// font files and font caches) once a window that needed many of them has gone: they stay in the
// system's file cache and come back on the next touch without reading the disk, but no longer
// count as this process's memory while it sits in the tray. Pages that were ever written (the
// relocated data of libraries) are never touched.
class ResidentPages {
public:
    static void releaseReadOnlyFilePages();
};

}  // namespace kestro
