// Start-up only: builder, plug-ins, context thread, run.
int main() { return 0; }
