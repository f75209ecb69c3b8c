#include "automation/variant/variant.hpp"
