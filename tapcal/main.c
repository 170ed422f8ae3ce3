/* Tapcal: the touch-controller utility. */
#include <stdlib.h>

#include "tapcal.h"

int main(int argc, char **argv) { exit(app_main(argc, argv)); }
