// There are no windows: the form and dialog declarations do not exist.
begin
  ShowMessage('hello');
end.

(*expect
[Error] (3:3): Unknown identifier 'ShowMessage'
*)
