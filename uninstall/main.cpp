int main() { return 0; }  // scaffold: replaced by the uninstaller
