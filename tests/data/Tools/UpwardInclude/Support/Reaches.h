#pragma once

#include "App/Shell.h"
