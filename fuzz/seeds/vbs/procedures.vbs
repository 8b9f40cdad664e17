Function Twice(n)
  Twice = n * 2
End Function
Sub Go()
  Dim i
  For i = 1 To 10 Step 2
    document.write Twice(i) & "<br>"
  Next
End Sub
