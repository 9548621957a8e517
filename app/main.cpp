// The quindle program: command line, then the run on the real terminal.
#include <cstdio>

int main() { return 0; }
