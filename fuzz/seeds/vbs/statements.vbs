Dim a , b

x = a + b   ' sum
If a <> b Then
  MsgBox "a  '  b" & Hex(c)
End If
