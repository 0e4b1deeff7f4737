// A program that tests start in place of another: it writes its argument
// vector (argv[0] first), one element per line, to "argv.txt" beside the
// path it was started as, through a temporary file renamed into place, so
// that a reader sees either nothing or every line.

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string self = argv[0];
    const std::string::size_type slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    const std::string target = folder + "/argv.txt";
    const std::string temporary = target + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
    {
        return 1;
    }
    for (int index = 0; index < argc; ++index)
    {
        std::fprintf(file, "%s\n", argv[index]);
    }
    if (std::fclose(file) != 0)
    {
        return 1;
    }
    return std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : 1;
}
