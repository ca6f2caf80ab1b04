// The plug-in's exported entry points come from the subsystem libraries linked in whole; this
// file only gives the shared library a translation unit of its own.
