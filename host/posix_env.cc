#include "host/env.hpp"
