// Routines in native libraries are out of a script's reach.
function GetTickCount: Integer; external 'kernel32.dll';

(*expect
[Error] (2:33): External routines are not allowed in scripts
*)
