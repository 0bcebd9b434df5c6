#pragma once
// Program folders named with what a single-quoted PowerShell literal, a command line or the
// command interpreter would take for syntax. Shared by the scripts' quoting tests here and the
// runs of the same scripts in a real PowerShell (tests/powershell).
namespace hostile {

inline constexpr const char* plain = "C:\\P\\Lumavera";
inline constexpr const char* psExe = "C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe";
inline constexpr const char* const folders[] = {
    "C:\\Users\\O'Neil\\Lumavera",
    "C:\\a\u2018b\u2019c\u201Ad\u201Be\\Lumavera",
    "C:\\''\\'\\Lumavera",
    "C:\\$env:TEMP $(calc) ${x}\\Lumavera",
    "C:\\`n`0`\\Lumavera",
    "C:\\\"q\" \"\\Lumavera",
    "C:\\%PATH% %%\\Lumavera",
    "C:\\!x! ^ & | < >\\Lumavera",
    "C:\\(1) ; [2] {3} @4 #5\\Lumavera",
    "C:\\Zoé Ærø Ђурђа 中文 😀\\Lumavera",
    "\\\\srv\\part'age\\Lumavera",
    "C:\\'; Remove-Item -Recurse C:\\ ;'\\Lumavera",
    "C:\\\u2019); Stop-Computer; #\\Lumavera",
};

}  // namespace hostile
