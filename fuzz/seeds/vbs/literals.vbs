Rem a comment
x = &H1F + &O17 : REM note
d = #January 1, 2000# + 1
With o
  Call f( .Name, x .y) _
    , z
End With
s = "say ""hi"""
