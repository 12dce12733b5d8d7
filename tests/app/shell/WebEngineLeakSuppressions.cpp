// The web engine keeps some process-wide allocations of its own threads (and of the font library
// it loads fonts with) until exit; the leak checker is told to pass over those, and nothing else.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n";
}
