#include "base/geometry.hpp"
