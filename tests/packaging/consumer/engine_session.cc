// engine_session <database file>: the session on the engine in process.
#include <cstdio>

#include <tessel/tessel.hpp>

#include "session.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <database file>\n", argv[0]);
    return 2;
  }
  try {
    tessel::Tessel db;
    RunSession(db, argv[1]);
  } catch (const tessel::Error& e) {
    std::fprintf(stderr, "error %d: %s\n", e.number(), e.description().c_str());
    return 1;
  }
  return 0;
}
