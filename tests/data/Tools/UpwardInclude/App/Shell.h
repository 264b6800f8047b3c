#pragma once

#include "Support/Reaches.h"
