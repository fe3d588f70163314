; The installer of Quillon Tool for 64-bit Windows, made with Debian's NSIS by
; packaging/windows/CMakeLists.txt:
;   makensis -DVERSION=0.1 -DVERSION4=0.1.0.0 -DFILES=DIR -DICON=FILE -DOUTFILE=FILE installer.nsi
; FILES is the folder the zip holds (both programs, README.txt, LICENSE.txt). The installer
; puts them in Program Files with a Start-menu shortcut for all users and an entry in the
; system's list of installed programs, and offers to add the folder to the system PATH (as
; command-line tools' installers do: chosen unless the user clears it, so a silent install
; adds it); the uninstaller takes all of it away again. Both run without a page or a box
; with /S.

Unicode true
; A 64-bit installer: the programs are 64-bit only. It is never redirected to the 32-bit
; views of Program Files and the registry (so x64.nsh has nothing to switch), and runs
; under a Wine without its 32-bit half.
Target amd64-unicode
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include WinMessages.nsh

!define PRODUCT "Quillon Tool"
!define PUBLISHER "Quillon Tool developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuillonTool"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; The machine's environment, whose Path every new command prompt starts with.
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"

Name "${PRODUCT}"
!define SETUP_TITLE "${PRODUCT} Setup"
!define UNINSTALL_TITLE "${PRODUCT} Uninstall"
Caption "${SETUP_TITLE}"
UninstallCaption "${UNINSTALL_TITLE}"
OutFile "${OUTFILE}"
; A new version goes where the last one was installed.
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ManifestDPIAware true
ManifestSupportedOS all
BrandingText "${PRODUCT} ${VERSION}"
; A program that cannot be replaced (it is running) fails the installation instead of
; leaving the old one in place; silently too, where the box's answer is Cancel.
AllowSkipFiles off

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}, under the MIT (Expat) licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; NSIS puts each page's subcaption after the window's title, and Modern UI gives every page
; the subcaption " ": the title ended in a blank. Each page sets it whole when it is shown;
; the files' page, which would show the subcaption of its end, goes on to the last page by
; itself.
Function TitleWhole
  SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:${SETUP_TITLE}"
FunctionEnd
Function un.TitleWhole
  SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:${UNINSTALL_TITLE}"
FunctionEnd
!define MUI_PAGE_CUSTOMFUNCTION_SHOW TitleWhole
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_SHOW TitleWhole
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_CUSTOMFUNCTION_SHOW TitleWhole
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW TitleWhole
!insertmacro MUI_PAGE_FINISH
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.TitleWhole
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.TitleWhole
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.TitleWhole
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

; Program Files and the shortcut for all users need an administrator: with UAC Windows asks
; for one (RequestExecutionLevel); without it, a user who is none is told so and the
; installer ends with ERROR_ELEVATION_REQUIRED. (A box in silent mode takes its /SD answer
; without showing itself.)
!macro RequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is installed for all users: run this as an administrator." /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
!macroend

Function .onInit
  SetRegView 64
  SetShellVarContext all
  !insertmacro RequireAdministrator
FunctionEnd

; The system PATH is changed by Windows' own calls on a buffer as long as the longest value
; Windows takes (32767 characters), never through NSIS's own strings, which hold 1024: a
; longer PATH, common on a developer's machine, would be cut short and written back so.
!define HKEY_MACHINE -2147483646   ; HKEY_LOCAL_MACHINE, a handle of the pointer's width
!define PATH_CHARACTERS 32767
!define PATH_VALUE_BYTES 65536     ; the PATH and its end, in UTF-16
!define PATH_BUFFER_BYTES 66560    ; ";", the PATH, ";", the folder and the end
!define KEY_QUERY_AND_SET 3        ; KEY_QUERY_VALUE | KEY_SET_VALUE

; Reads the machine's PATH into a new buffer as ";PATH;" (the value's text at buffer + 2):
; $R0 the buffer, $R1 the opened key, $R3 the value's type; $R9 is 0, or why it cannot be.
!macro ReadMachinePath
  StrCpy $R9 0
  System::Alloc ${PATH_BUFFER_BYTES}
  Pop $R0
  System::Call 'advapi32::RegOpenKeyExW(p ${HKEY_MACHINE}, w "${ENVIRONMENT_KEY}", i 0, i ${KEY_QUERY_AND_SET}, *p .R1) i .R8'
  ${If} $R8 != 0
    StrCpy $R9 "the system's environment cannot be opened (error $R8)"
  ${Else}
    System::Call 'kernel32::lstrcpyW(p R0, w ";")'
    IntPtrOp $R2 $R0 + 2
    System::Call 'advapi32::RegQueryValueExW(p R1, w "Path", p 0, *i .R3, p R2, *i ${PATH_VALUE_BYTES} R4) i .R8'
    ${If} $R8 == 2  ; no PATH yet
      StrCpy $R3 2  ; REG_EXPAND_SZ
      StrCpy $R4 0
    ${ElseIf} $R8 != 0
      StrCpy $R9 "the system PATH cannot be read (error $R8)"
    ${ElseIf} $R3 != 1  ; REG_SZ
    ${AndIf} $R3 != 2
      StrCpy $R9 "the system PATH is no text"
    ${EndIf}
    ; The value's end, should it be stored without one; then the closing ";".
    IntPtrOp $R5 $R2 + $R4
    System::Call '*$R5(&i2 0, &i2 0)'
    System::Call 'kernel32::lstrcatW(p R0, w ";")'
  ${EndIf}
!macroend

; Writes the text at $R2 back as the PATH, of its type; closes the key, frees the buffer and
; tells the running programs (Explorer first) that the environment has changed.
!macro WriteMachinePath
  System::Call 'kernel32::lstrlenW(p R2) i .R5'
  IntOp $R5 $R5 + 1
  IntOp $R5 $R5 * 2
  System::Call 'advapi32::RegSetValueExW(p R1, w "Path", i 0, i R3, p R2, i R5) i .R8'
  ${If} $R8 != 0
    StrCpy $R9 "the system PATH cannot be written (error $R8)"
  ${EndIf}
!macroend

!macro CloseMachinePath
  ${If} $R1 != ""
    System::Call 'advapi32::RegCloseKey(p R1)'
  ${EndIf}
  System::Free $R0
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
!macroend

Section "${PRODUCT}" ProgramSection
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${FILES}/quillon-tool.exe"
  File "${FILES}/quillon-flash.exe"
  File "${FILES}/README.txt"
  File "${FILES}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ; Started from the installation's folder, where the window's relative file name points.
  CreateShortcut "${SHORTCUT}" "$INSTDIR\quillon-tool.exe" "" "$INSTDIR\quillon-tool.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillon-tool.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as the list of installed programs shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The folder at the end of the PATH, unless an entry of it is there already; the uninstall
; entry notes that the installer added it, so that the uninstaller takes away only that.
Section "Add to the system PATH" PathSection
  StrCpy $R1 ""
  !insertmacro ReadMachinePath
  ${If} $R9 == 0
    System::Call 'shlwapi::StrStrIW(p R0, w ";$INSTDIR;") p .R6'
    System::Call 'kernel32::lstrlenW(p R2) i .R7'
    StrLen $R8 "$INSTDIR"
    IntOp $R8 $R8 + $R7
    ${If} $R6 P<> 0
      ; There already: added by an installation before this one (which noted it), or by
      ; the user.
    ${ElseIf} $R8 >= ${PATH_CHARACTERS}
      StrCpy $R9 "the system PATH is too long to take another folder"
    ${Else}
      ${If} $R7 == 1  ; ";": the PATH was empty
        System::Call 'kernel32::lstrcpyW(p R2, w "$INSTDIR")'
      ${Else}
        System::Call 'kernel32::lstrcatW(p R0, w "$INSTDIR")'
      ${EndIf}
      !insertmacro WriteMachinePath
      ${If} $R9 == 0
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "PathAdded" 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  !insertmacro CloseMachinePath
  ${If} $R9 != 0
    DetailPrint "$INSTDIR is not added to the system PATH: $R9"
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${ProgramSection} "The window (quillon-tool), the command-line upgrader (quillon-flash), their README and licence, and a Start-menu entry."
  !insertmacro MUI_DESCRIPTION_TEXT ${PathSection} "Adds the installation folder to the system PATH, so that quillon-flash and quillon-tool start by name in a new command prompt or PowerShell window."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  !insertmacro RequireAdministrator
FunctionEnd

; What the installer put there, by name: files the user left in the folder stay, and so does
; the folder then. A program still running goes when Windows starts next.
Section "Uninstall"
  Delete /REBOOTOK "$INSTDIR\quillon-tool.exe"
  Delete /REBOOTOK "$INSTDIR\quillon-flash.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
  Delete "${SHORTCUT}"
  ; The folder's entries in the PATH, if the installer added it.
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "PathAdded"
  ${If} $0 == 1
    StrCpy $R1 ""
    !insertmacro ReadMachinePath
    ${If} $R9 == 0
      StrLen $R7 ";$INSTDIR"
      IntOp $R7 $R7 * 2
      ${Do}
        System::Call 'shlwapi::StrStrIW(p R0, w ";$INSTDIR;") p .R6'
        ${If} $R6 P= 0
          ${ExitDo}
        ${EndIf}
        ; ";A;FOLDER;B;" becomes ";A;B;": what follows the entry moves over it, end and all.
        IntPtrOp $R5 $R6 + $R7
        System::Call 'kernel32::lstrlenW(p R5) i .R8'
        IntOp $R8 $R8 + 1
        IntOp $R8 $R8 * 2
        System::Call 'kernel32::RtlMoveMemory(p R6, p R5, p R8)'
      ${Loop}
      ; Without the closing ";" and the opening one.
      System::Call 'kernel32::lstrlenW(p R0) i .R8'
      IntOp $R8 $R8 - 1
      IntOp $R8 $R8 * 2
      IntPtrOp $R5 $R0 + $R8
      System::Call '*$R5(&i2 0)'
      ${If} $R8 == 0
        StrCpy $R2 $R0  ; the PATH held the folder alone
      ${EndIf}
      !insertmacro WriteMachinePath
    ${EndIf}
    !insertmacro CloseMachinePath
    ${If} $R9 != 0
      DetailPrint "$INSTDIR is not taken out of the system PATH: $R9"
    ${EndIf}
  ${EndIf}
  ; The entry last: while it is there, the uninstaller can be run again.
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
