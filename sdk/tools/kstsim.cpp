#include <KstCPP/KstCPP.h>
#include <KstSim/KstSim.h>

#include <cstdio>

int main() {
    std::puts("kstsim: not implemented yet");
    return 0;
}
