// Each GUI layer links with all of its objects into this empty program: a symbol that only a layer above
// could give makes the link fail.
int main()
{
    return 0;
}
