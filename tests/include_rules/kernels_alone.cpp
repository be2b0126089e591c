// Linked with every object of tindrel_kernels and nothing else (see CMakeLists.txt): the kernels stand on
// their own, without the shell, the toolkit or SDL.
int main() { return 0; }
