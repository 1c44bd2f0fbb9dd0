#include "engine/triangle.hpp"
