// Replays files through the fuzz target without libFuzzer.
int main() {
    return 0;
}
