#include "cim_test_env.h"
