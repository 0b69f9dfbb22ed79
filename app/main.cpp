// Ferrowin program entry. The application shell is not in place yet, so the
// program starts and ends cleanly.
int main(int, char**)
{
    return 0;
}
