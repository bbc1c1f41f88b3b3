// The standard descriptors of a program that may have been started with some
// of them closed.
#pragma once

namespace vesk {

// A standard descriptor (0, 1 or 2) that is closed when the program starts
// would be handed to the next file opened, and output meant for the terminal
// written into it. Each closed one is taken by /dev/null, read-only, so that
// what is written there fails and the program can report it. Call first
// thing in main, before any file is opened.
void holdstandarddescriptors();

}  // namespace vesk
