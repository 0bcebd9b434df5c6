# The scripts the installer and the uninstaller hand to Windows PowerShell, taken exactly as the
# programs build them (psscripts), parsed and run by a real PowerShell 7 for every test folder.
# Only what Linux lacks is replaced, each replacement recording what it was given:
#   Get-Process, Stop-Process, Start-Process   functions with the real cmdlets' parameters; a
#                                              function comes before a cmdlet (about_Command_Precedence)
#   New-Object -ComObject WScript.Shell        a function with the documented Com parameter set
#   [Environment]::GetFolderPath               a type accelerator named Environment, registered
#                                              before any script is parsed
#   netsh                                      a recording program first on PATH: what a native
#                                              program receives is decided by PowerShell's native
#                                              argument binder, which a function would bypass
# New-Item, Remove-Item and Join-Path are the real ones, on temporary folders; Join-Path joins
# with / here, so shortcut paths are compared as folder and leaf.
#
# Windows PowerShell 5.1, which the programs start, is not PowerShell 7. What these scripts use
# and where the two differ, from Microsoft's documentation:
# - Language: 5.1 rejects the pipeline chains && and ||, ?:, ??, ??=, ?. and ?[], a trailing &
#   and clean {} (all added in 6 and 7); each tree is searched for them.
# - Quotes: both read U+2018..U+201B as single quotes (about_Quoting_Rules, 5.1 and 7 alike).
# - The encoded command is Base64 of UTF-16LE in both (about_PowerShell_exe), so no code page
#   touches the script's non-ASCII text, as it would a .ps1 file without a byte-order mark in 5.1.
# - Case: -like and the other operators compare case-insensitively in the invariant culture in
#   both (about_Comparison_Operators); String.StartsWith with OrdinalIgnoreCase is .NET's own
#   ordinal upper-casing. The uninstaller's rows run in tr-TR as well, where I and i differ.
# - Native arguments: 5.1 builds netsh's command line itself, the legacy way (the reference of
#   NativeArgumentPassingStyle: Legacy is ProcessStartInfo.Arguments; PowerShell's open legacy
#   binder: an argument holding a blank is wrapped in double quotes, embedded quotes are not
#   escaped, an array literal such as private,domain is joined with its commas); PowerShell 7 on
#   Linux hands over the same arguments as a vector. The vector recorded here is therefore what
#   5.1's command line reads back as, provided no argument holds a double quote or ends in a
#   backslash: program= ends in node.exe, and no Windows path holds a double quote.
# - Start-Process -ArgumentList: both join the elements with one blank and quote nothing, so
#   each element must hold neither blank nor quote.
# - Remove-Item -Path reads wildcards, -LiteralPath nothing (Remove-Item's reference, 5.1 and 7
#   alike): a user folder such as 'Équipe [CA]' is a pattern to -Path.
# - CreateProcessW takes at most 32,767 characters of command line.
param([Parameter(Mandatory)][string]$Tool, [Parameter(Mandatory)][string]$Pwsh, [Parameter(Mandatory)][string]$Work)
$ErrorActionPreference = 'Stop'
$Language = [System.Management.Automation.Language.Parser]

$script:passed = 0
$script:failed = 0
function Check([bool]$ok, [string]$what) {
    if ($ok) { $script:passed++ } else { $script:failed++; Write-Host "FAIL $what" }
}
function Same($got, $want, [string]$what) {
    $g = ($got | ForEach-Object { "$_" }) -join "`u{1F}"
    $w = ($want | ForEach-Object { "$_" }) -join "`u{1F}"
    Check ($g -ceq $w) "$what`n  got:  $($got -join ' | ')`n  want: $($want -join ' | ')"
}

if (Test-Path -LiteralPath $Work) { Remove-Item -LiteralPath $Work -Recurse -Force }
New-Item -ItemType Directory -Path $Work | Out-Null
$doc = (& $Tool cases | Out-String) | ConvertFrom-Json
Check ($LASTEXITCODE -eq 0 -and $doc.cases.Count -gt 10) 'the scripts are printed'

# The replacements.

$global:rec = $null
function Reset-Record {
    $global:rec = @{
        calls = @{}; stopped = [Collections.Generic.List[object]]::new(); force = [Collections.Generic.List[bool]]::new()
        com = [Collections.Generic.List[string]]::new(); links = [Collections.Generic.List[object]]::new()
        started = [Collections.Generic.List[object]]::new(); processes = @()
    }
}
function global:Count-Call([string]$name) { $global:rec.calls[$name] = 1 + [int]$global:rec.calls[$name] }

# A function with the cmdlet's own parameters binds its arguments exactly as the cmdlet would.
function Shadow([string]$name, [string]$body) {
    $meta = [System.Management.Automation.CommandMetadata]::new((Get-Command $name -CommandType Cmdlet))
    $text = [System.Management.Automation.ProxyCommand]::GetCmdletBindingAttribute($meta) + "`nparam(" +
            [System.Management.Automation.ProxyCommand]::GetParamBlock($meta) + ")`n" + $body
    Set-Item -Path "function:global:$name" -Value ([scriptblock]::Create($text))
}
Shadow Get-Process 'end { Count-Call Get-Process; $global:rec.processes }'
Shadow Stop-Process @'
begin { Count-Call Stop-Process; $global:rec.force.Add([bool]$Force) }
process {
    # A process object binds to InputObject on Windows; the table's records bind by Id.
    foreach ($p in @($InputObject) + @($Id)) { if ($null -ne $p) { $global:rec.stopped.Add($(if ($p -is [int]) { $p } else { $p.Id })) } }
}
'@
Shadow Start-Process 'end { Count-Call Start-Process; $global:rec.started.Add([Collections.Generic.Dictionary[string, object]]::new($PSBoundParameters)) }'

# New-Object's Com parameter set, as documented for Windows: [-ComObject] <String> [-Strict]
# [-Property <IDictionary>]. The shell object makes shortcut objects whose Save records them and,
# like the real one, writes the file (failing when its folder is missing).
function global:New-Object {
    [CmdletBinding(DefaultParameterSetName = 'Net')]
    param(
        [Parameter(ParameterSetName = 'Net', Mandatory, Position = 0)][string]$TypeName,
        [Parameter(ParameterSetName = 'Net', Position = 1)][Alias('Args')][object[]]$ArgumentList,
        [Parameter(ParameterSetName = 'Com', Mandatory, Position = 0)][string]$ComObject,
        [Parameter(ParameterSetName = 'Com')][switch]$Strict,
        [System.Collections.IDictionary]$Property)
    Count-Call New-Object
    if ($PSCmdlet.ParameterSetName -ne 'Com') { throw "New-Object used for a .NET type: $TypeName" }
    $global:rec.com.Add($ComObject)
    $shell = [pscustomobject]@{}
    $shell | Add-Member ScriptMethod CreateShortcut {
        param($path)
        Count-Call CreateShortcut
        $link = [pscustomobject]@{ Path = $path; TargetPath = ''; WorkingDirectory = ''; IconLocation = ''; Description = '' }
        $link | Add-Member ScriptMethod Save {
            Count-Call Save
            [IO.File]::WriteAllText($this.Path, 'lnk')
            $global:rec.links.Add(($this | Select-Object Path, TargetPath, WorkingDirectory, IconLocation, Description))
        }
        $link
    }
    $shell
}

class LvFolders {
    static [hashtable]$Map = @{}
    static [int]$Calls = 0
    static [string] GetFolderPath([System.Environment+SpecialFolder]$folder) {
        [LvFolders]::Calls++
        return [LvFolders]::Map["$folder"]
    }
}
$accelerators = [psobject].Assembly.GetType('System.Management.Automation.TypeAccelerators')
$accelerators::Add('Environment', [LvFolders])

$netshDir = Join-Path $Work 'bin'
New-Item -ItemType Directory -Path $netshDir | Out-Null
$netshLog = Join-Path $Work 'netsh.log'
Set-Content -LiteralPath (Join-Path $netshDir 'netsh') -Value @'
#!/bin/sh
# One line per call, each argument followed by a NUL byte.
{ for a in "$@"; do printf '%s\0' "$a"; done; printf '\n'; } >> "$LV_NETSH_LOG"
'@
chmod +x (Join-Path $netshDir 'netsh')

# Runs a script as powershell.exe would: a fresh tree each time (the accelerator is in place
# before the parse), errors not made fatal. Any error it reports fails the check.
function Run([string]$text, [string]$what) {
    $ErrorActionPreference = 'Continue'
    try {
        $errors = @(& ([scriptblock]::Create($text)) 2>&1 | Where-Object { $_ -is [System.Management.Automation.ErrorRecord] })
        Check ($errors.Count -eq 0) "$what runs without an error: $errors"
    } catch {
        Check $false "$what runs: $_"
    }
}

# The tree.

function Parse([string]$text, [string]$what) {
    $tokens = $null; $errors = $null
    $ast = $Language::ParseInput($text, [ref]$tokens, [ref]$errors)
    Check ($errors.Count -eq 0) "$what parses: $($errors | ForEach-Object Message)"
    Same (Newer $ast) @() "$what uses nothing Windows PowerShell 5.1 rejects"
    $ast
}

# What PowerShell 6 and 7 added to the language, found in a tree.
function Newer($ast) {
    $ast.FindAll({
        param($n)
        $n -is [System.Management.Automation.Language.PipelineChainAst] -or
        $n -is [System.Management.Automation.Language.TernaryExpressionAst] -or
        ($n -is [System.Management.Automation.Language.BinaryExpressionAst] -and $n.Operator -eq 'QuestionQuestion') -or
        ($n -is [System.Management.Automation.Language.AssignmentStatementAst] -and $n.Operator -eq 'QuestionQuestionEquals') -or
        ($n -is [System.Management.Automation.Language.MemberExpressionAst] -and $n.NullConditional) -or
        ($n -is [System.Management.Automation.Language.IndexExpressionAst] -and $n.NullConditional) -or
        ($n -is [System.Management.Automation.Language.PipelineAst] -and $n.Background) -or
        ($n -is [System.Management.Automation.Language.ScriptBlockAst] -and $n.CleanBlock)
    }, $true) | ForEach-Object { $_.Extent.Text }
}

function Nodes($ast, [scriptblock]$where) { @($ast.FindAll($where, $true)) }
function Strings($ast) {
    Nodes $ast { $args[0] -is [System.Management.Automation.Language.StringConstantExpressionAst] } | ForEach-Object Value
}
function Shape($ast) { Nodes $ast { $true } | ForEach-Object { $_.GetType().Name } }
function Commands($ast, [string]$name) {
    Nodes $ast { $args[0] -is [System.Management.Automation.Language.CommandAst] -and $args[0].GetCommandName() -eq $name }
}
function FolderCalls($ast) {
    (Nodes $ast {
        $n = $args[0]
        $n -is [System.Management.Automation.Language.InvokeMemberExpressionAst] -and $n.Static -and
        $n.Expression.TypeName.Name -eq 'Environment' -and $n.Member.Value -eq 'GetFolderPath'
    }).Count
}
function Utf16([string]$b64) { [Text.Encoding]::Unicode.GetString([Convert]::FromBase64String($b64)) }

# The detector itself: each construct 5.1 rejects is found.
foreach ($newer in 'a && b', 'a || b', '$a ? 1 : 2', '$a ?? 1', '$a ??= 1', '${a}?.b', '${a}?[0]', 'a &', 'function f { clean { 1 } }') {
    $t = $null; $e = $null
    Check ((Newer ($Language::ParseInput($newer, [ref]$t, [ref]$e))).Count -gt 0) "the 5.1 check finds $newer"
}

# Every script of every folder.

$plain = $doc.cases[0]
$plainTrees = @{}
foreach ($k in 'stop', 'ustop', 'links', 'linksDesktop', 'firewall', 'elevation') { $plainTrees[$k] = Parse $plain.$k "plain $k" }

# The user's own folders are outside text too: a profile named after the user, a desktop moved
# or kept by OneDrive under a folder named after an organisation.
$users = "O'Neil", 'Jo`e $x', 'Équipe [CA]', 'OneDrive - Contoso (Québec) [2]', 'a’‘‚‛b %x% ;&'
$i = 0
foreach ($c in $doc.cases) {
    $i++
    $dir = $c.dir
    $sep = $c.stopDir.TrimEnd('\') + '\'
    $exe = "$dir\Lumavera.exe"
    $uninst = "$dir\Désinstaller Lumavera.exe"
    $node = "$dir\Lumavera\runtime\win32-x64\node.exe"
    $tag = "[$dir | stop $($c.stopDir)]"

    foreach ($line in $c.commandLines) { Check ($line.Length -lt 32767) "$tag command line of $($line.Length) characters fits CreateProcessW" }

    # 1. The tree: no error, nothing 5.1 rejects, the same shape as the plain folder's script, and
    #    every string constant the plain folder's with that folder in place of the plain one.
    $trees = @{}
    foreach ($k in 'stop', 'ustop', 'links', 'linksDesktop', 'firewall', 'elevation') {
        $trees[$k] = Parse $c.$k "$tag $k"
        Same (Shape $trees[$k]) (Shape $plainTrees[$k]) "$tag $k has the plain script's shape"
        $want = Strings $plainTrees[$k] | ForEach-Object { $_.Replace($plain.dir, $dir) }
        $got = Strings $trees[$k]
        if ($k -eq 'elevation') {
            # The encoded inner script differs by design; it is decoded below.
            $want = $want | Select-Object -SkipLast 1; $got = $got | Select-Object -SkipLast 1
        }
        Same $got $want "$tag $k string constants"
    }
    $assign = Nodes $trees.stop { $args[0] -is [System.Management.Automation.Language.AssignmentStatementAst] }
    Same ($assign | ForEach-Object { $_.Right.Expression.Value }) @($sep) "$tag stop: the folder with one separator"
    Same ((Nodes $trees.ustop { $args[0] -is [System.Management.Automation.Language.AssignmentStatementAst] }) |
          ForEach-Object { $_.Right.Expression.Value }) @($sep) "$tag uninstaller's stop: the folder with one separator"
    $program = Commands $trees.firewall netsh | ForEach-Object { $_.CommandElements } |
               Where-Object { $_ -is [System.Management.Automation.Language.StringConstantExpressionAst] -and $_.Value.StartsWith('program=') }
    Same ($program | ForEach-Object { $_.Value.Substring(8) }) @($node) "$tag firewall: program= names node.exe"

    # 2. The elevation's inner script, read from the outer tree, is the firewall script.
    $start = @(Commands $trees.elevation Start-Process)
    Check ($start.Count -eq 1) "$tag one Start-Process"
    $list = $start[0].CommandElements | Where-Object { $_ -is [System.Management.Automation.Language.ArrayLiteralAst] }
    $inner = @($list.Elements | ForEach-Object Value)
    Check ($inner.Count -eq 3 -and (Utf16 $inner[2]) -ceq $c.firewall) "$tag the elevation's -EncodedCommand decodes to the firewall script"

    # 3. The runs.
    # Stop scripts, over a table of processes: (path, stopped by the installer's, by the uninstaller's).
    $up = $dir.ToUpperInvariant(); $low = $dir.ToLowerInvariant()
    $table = @(
        @("$dir\Lumavera.exe", $true, $true),
        @("$dir\Lumavera\runtime\win32-x64\node.exe", $true, $true),
        @("$up\LUMAVERA.EXE", $true, $true),
        @("$low\lumavera\runtime\win32-x64\node.exe", $true, $true),
        @("${dir}Old\Lumavera.exe", $false, $false),
        @("$dir", $false, $false),
        @("C:\Windows\explorer.exe", $false, $false),
        @($null, $false, $false),
        @('', $false, $false),
        @("$dir\Désinstaller Lumavera.exe", $true, $false),
        @("$up\DÉSINSTALLER LUMAVERA.EXE", $true, $false),
        @("$low\désinstaller lumavera.exe", $true, $false),
        @("$dir\DéSiNsTaLlEr Lumavera.exe", $true, $false),
        @("$dir\powershell.exe", $true, $false)  # as PowerShell itself: given $PID below
    )
    foreach ($who in @(@('stop', 1, 'en-CA'), @('ustop', 2, 'en-CA'), @('ustop', 2, 'tr-TR'))) {
        Reset-Record
        $id = 1000
        $global:rec.processes = foreach ($row in $table) {
            $id++
            [pscustomobject]@{ Id = $(if ($row[0] -like '*\powershell.exe') { $PID } else { $id }); Path = $row[0] }
        }
        $want = @(for ($r = 0; $r -lt $table.Count; $r++) { if ($table[$r][$who[1]]) { $global:rec.processes[$r].Id } })
        $culture = [Globalization.CultureInfo]::CurrentCulture
        [Globalization.CultureInfo]::CurrentCulture = $who[2]
        try { Run $c.($who[0]) "$tag $($who[0])" } finally { [Globalization.CultureInfo]::CurrentCulture = $culture }
        Same ($global:rec.stopped | Sort-Object) ($want | Sort-Object) "$tag $($who[0]) in $($who[2]) stops exactly these"
        Same $global:rec.force @($true) "$tag $($who[0]) stops by force"
        Check ($global:rec.calls['Get-Process'] -eq (Commands $trees[$who[0]] Get-Process).Count -and
               $global:rec.calls['Stop-Process'] -eq (Commands $trees[$who[0]] Stop-Process).Count) "$tag $($who[0]): every replacement took"
    }

    # Shortcuts, with Desktop false (a stale desktop link removed) and true.
    foreach ($desktop in $false, $true) {
        Reset-Record
        $user = $users[$i % $users.Count]
        $home_ = Join-Path $Work "links$i-$desktop" $user
        [LvFolders]::Map = @{ Programs = Join-Path $home_ 'Programs'; Desktop = Join-Path $home_ 'Desktop' }
        [LvFolders]::Calls = 0
        New-Item -ItemType Directory -Path ([LvFolders]::Map.Programs), ([LvFolders]::Map.Desktop) | Out-Null
        Set-Content -LiteralPath (Join-Path ([LvFolders]::Map.Desktop) 'Lumavera.lnk') 'old'
        Set-Content -LiteralPath (Join-Path ([LvFolders]::Map.Desktop) 'Lumavera (2).lnk') 'not ours'
        if ($desktop) {
            # An update: the Start-menu folder and its links are there already.
            New-Item -ItemType Directory -Path (Join-Path ([LvFolders]::Map.Programs) 'Lumavera') | Out-Null
            Set-Content -LiteralPath (Join-Path ([LvFolders]::Map.Programs) 'Lumavera/Lumavera.lnk') 'old'
        }
        $k = if ($desktop) { 'linksDesktop' } else { 'links' }
        Run $c.$k "$tag $k"
        $menu = Join-Path ([LvFolders]::Map.Programs) 'Lumavera'
        $want = [Collections.Generic.List[object]]::new()
        $want.Add(@($menu, 'Lumavera.lnk', $exe))
        $want.Add(@($menu, 'Désinstaller Lumavera.lnk', $uninst))
        if ($desktop) { $want.Add(@([LvFolders]::Map.Desktop, 'Lumavera.lnk', $exe)) }
        Same ($global:rec.links | ForEach-Object { "$(Split-Path -Parent $_.Path) > $(Split-Path -Leaf $_.Path) > $($_.TargetPath) > $($_.WorkingDirectory) > $($_.IconLocation) > $($_.Description)" }) `
             ($want | ForEach-Object { "$($_[0]) > $($_[1]) > $($_[2]) > $dir > $($_[2]),0 > Lumavera" }) "$tag (user $user) ${k}: the shortcuts saved"
        Same $global:rec.com @('WScript.Shell') "$tag (user $user) ${k}: one WScript.Shell"
        Same (Get-ChildItem -LiteralPath ([LvFolders]::Map.Desktop) -Name | Sort-Object) `
             ($(if ($desktop) { 'Lumavera (2).lnk', 'Lumavera.lnk' } else { , 'Lumavera (2).lnk' })) "$tag (user $user) ${k}: the desktop"
        $t = $trees[$k]
        Check ($global:rec.calls['New-Object'] -eq (Commands $t New-Object).Count -and
               [LvFolders]::Calls -eq (FolderCalls $t) -and
               $global:rec.calls['CreateShortcut'] -eq (Commands $t L).Count -and
               $global:rec.calls['Save'] -eq (Commands $t L).Count) "$tag (user $user) ${k}: every replacement took"
    }

    # The elevation: Start-Process as recorded, then its argument list given to a real second
    # PowerShell, whose netsh is the recorder.
    Reset-Record
    Run $c.elevation "$tag elevation"
    Check ($global:rec.calls['Start-Process'] -eq 1) "$tag elevation: Start-Process took"
    $b = $global:rec.started[0]
    Same @($b.FilePath, $b.Verb, [bool]$b.Wait, "$($b.WindowStyle)") @($doc.psExe, 'RunAs', $true, 'Hidden') "$tag elevation: Start-Process"
    Same $b.ArgumentList[0..1] @('-NoProfile', '-EncodedCommand') "$tag elevation: the argument list"
    Check ($b.ArgumentList.Count -eq 3 -and -not ($b.ArgumentList -match '[\s"]')) "$tag elevation: three arguments, none with a blank or a quote"
    if (Test-Path -LiteralPath $netshLog) { Remove-Item -LiteralPath $netshLog }
    $env:LV_NETSH_LOG = $netshLog
    $path = $env:PATH
    $env:PATH = "$netshDir$([IO.Path]::PathSeparator)$path"
    try { & $Pwsh @($b.ArgumentList) } finally { $env:PATH = $path }
    Check ($LASTEXITCODE -eq 0) "$tag firewall script ran"
    $calls = @(Get-Content -LiteralPath $netshLog -Encoding utf8 -ErrorAction SilentlyContinue | ForEach-Object { , @($_.TrimEnd("`0").Split("`0")) })
    Check ($calls.Count -eq (Commands $trees.firewall netsh).Count) "$tag firewall: netsh took"
    Same $calls[0] @('advfirewall', 'firewall', 'delete', 'rule', 'name=Lumavera') "$tag firewall: the old rule deleted"
    Same $calls[1] @('advfirewall', 'firewall', 'add', 'rule', 'name=Lumavera', 'dir=in', 'action=allow', "program=$node",
                     'enable=yes', 'profile=private,domain') "$tag firewall: the rule added"
}

# The uninstaller's shortcut removal: the desktop link and the Start-menu folder, nothing beside.
Reset-Record
$tree = Parse $doc.unlinks 'shortcut removal'
# The user's folders under a name that a wildcard pattern would read as [CA], one letter: the
# user named 'Équipe C' beside it keeps everything.
$homes = Join-Path $Work 'unlinks'
$home_ = Join-Path $homes 'Équipe [CA]'
[LvFolders]::Map = @{ Programs = Join-Path $home_ 'Programs'; Desktop = Join-Path $home_ 'Desktop' }
[LvFolders]::Calls = 0
foreach ($h in 'Équipe [CA]', 'Équipe C') {
    foreach ($d in 'Programs/Lumavera/sous-dossier', 'Programs/LumaveraOld', 'Desktop') { New-Item -ItemType Directory -Path (Join-Path $homes "$h/$d") | Out-Null }
    foreach ($f in 'Programs/Lumavera/Lumavera.lnk', 'Programs/Lumavera/Désinstaller Lumavera.lnk', 'Programs/LumaveraOld/Lumavera.lnk',
                   'Programs/Lumavera.lnk', 'Desktop/Lumavera.lnk', 'Desktop/Lumavera (2).lnk', 'Desktop/Lumavera.lnk.txt') {
        Set-Content -LiteralPath (Join-Path $homes "$h/$f") 'x'
    }
}
$before = Get-ChildItem -LiteralPath (Join-Path $homes 'Équipe C') -Recurse -Name | Sort-Object
Run $doc.unlinks 'shortcut removal'
Same (Get-ChildItem -LiteralPath $home_ -Recurse -Name | ForEach-Object { $_.Replace('\', '/') } | Sort-Object) `
     ('Desktop', 'Desktop/Lumavera (2).lnk', 'Desktop/Lumavera.lnk.txt', 'Programs', 'Programs/Lumavera.lnk',
      'Programs/LumaveraOld', 'Programs/LumaveraOld/Lumavera.lnk' | Sort-Object) 'shortcut removal: exactly the link and the folder'
Same (Get-ChildItem -LiteralPath (Join-Path $homes 'Équipe C') -Recurse -Name | Sort-Object) $before 'shortcut removal: another user''s folders untouched'
Check ([LvFolders]::Calls -eq (FolderCalls $tree)) 'shortcut removal: every replacement took'

# 2. Decoding: the product's encPS, read by pwsh -EncodedCommand, gives back the probe's text.
foreach ($p in $doc.probes) {
    $out = & $Pwsh -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand $p.enc
    Check ((Utf16 $p.enc) -ceq $p.script) "probe $($p.text): encPS is the script's UTF-16LE"
    Same "$out" ((($p.text.ToCharArray() | ForEach-Object { '{0:X4}' -f [int]$_ }) -join ' ')) "probe $($p.text) decoded unchanged"
}

"powershell scripts: $script:passed passed, $script:failed failed"
exit [int]($script:failed -gt 0)
