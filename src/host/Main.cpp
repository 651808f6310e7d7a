// Entry point (placeholder until the launcher and window land).
int main() { return 0; }
