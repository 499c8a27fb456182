#pragma once
#include <string>

namespace rec {

// Canonical lowercase text of a fresh version-1 UUID with a random multicast node, so
// no hardware address reaches a document. Thread-safe; never repeats in a process.
std::string getNewId();

}  // namespace rec
