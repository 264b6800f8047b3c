#pragma once

namespace wendroft {

// Settings of the process's heap, made once at start-up before any thread runs.
// Documents are imported on worker threads and styled on the main thread: with a heap per
// thread, what an import frees cannot serve the styling after it, and a large document would
// hold its import's pages and its styled attributes side by side. Blocks of a megabyte or more
// are handed back to the system as soon as they are freed; free memory at the heap's top only
// past a few megabytes, and then all but those.
void useOneHeapForAllThreads();

// Hands the whole free pages of every thread's heap back to the system. Any thread; it walks the
// heaps, so it is for after work that freed tens of megabytes.
void returnFreedPages();

} // namespace wendroft
