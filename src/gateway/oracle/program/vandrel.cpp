// The gateway program: the gateway's start-up over the Oracle backend.
#include "gateway/gw_start.h"

int main(int argc, char** argv) { gw_main(argc, argv); }
