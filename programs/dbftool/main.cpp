#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::fputs("usage: dbftool COMMAND ...\n", stderr);
    return 2;
}
