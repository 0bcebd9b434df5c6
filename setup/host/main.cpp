int main() { return 0; }  // scaffold: replaced by the installer entry
