; The installer of Quillon Tool for 64-bit Windows, made with Debian's NSIS by
; packaging/windows/CMakeLists.txt:
;   makensis -DVERSION=0.1 -DVERSION4=0.1.0.0 -DFILES=DIR -DICON=FILE -DOUTFILE=FILE installer.nsi
; FILES is the folder the zip holds (both programs, README.txt, LICENSE.txt). The installer
; puts them in Program Files with a Start-menu shortcut for all users and an entry in the
; system's list of installed programs; the uninstaller takes all of it away again. Both run
; without a page or a box with /S.

Unicode true
; A 64-bit installer: the programs are 64-bit only. It is never redirected to the 32-bit
; views of Program Files and the registry (so x64.nsh has nothing to switch), and runs
; under a Wine without its 32-bit half.
Target amd64-unicode
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define PRODUCT "Quillon Tool"
!define PUBLISHER "Quillon Tool developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuillonTool"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT}"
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
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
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

Section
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
  ; The entry last: while it is there, the uninstaller can be run again.
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
